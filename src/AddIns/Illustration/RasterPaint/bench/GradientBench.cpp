// Linear and radial gradients over 4096^2 on one and four threads beside
// pixman's gradients composited over the same size (one thread).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <pixman.h>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/RasterPaint/GradientOperation.h"
#include "Base/OS/Pool.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

// Times a three-stop gradient across a large square, linear or radial by the first argument, once
// through GradientOperation with a chosen thread count and once through pixman. Both use the same
// end points and matching colour stops, so a change to the geometry or colours of one must be
// repeated in the other.
constexpr int kGradientSide = 4096;

void BM_Gradient_kr(benchmark::State& state)
{
    const auto mode = state.range(0) == 0 ? FillInfo::eFillLinear : FillInfo::eFillRadial;
    const int threads = int(state.range(1));
    krThread::Pool pool(threads);
    // With one thread no pool is installed, so that row measures the path without a shared pool.
    if (threads > 1)
        krUtil::ThreadPool::install(&pool);
    ColorSequence seq(PaintColor(1.0f, 0.0f, 0.0f, 1.0f), PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    // Half-transparent green in the middle, matching pixman's stop with alpha 0x8000 out of
    // 0xFFFF.
    seq.addColor(0.5, PaintColor(0.0f, 1.0f, 0.0f, 0.5f));
    kr::TempReference<ilSmartImage> target(new ilSmartImage(NullPixel));
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    const ilTile area(0, 0, 0, kGradientSide, kGradientSide, 1);
    for (auto _ : state) {
        // The wrappers are made anew in each iteration and so are part of the measured time; the
        // images beneath them persist.
        CachedSmartImage t(target, 0, 0), m(mask, 0, 0);
        GradientOperation op(&t, &m, area, false, 100);
        op.doTwoPointGradient(300, 400, 3800, 3500, &seq, mode);
    }
    // The pool is a local, so it must be uninstalled before it is destroyed, or a later benchmark
    // would find a dangling pointer.
    krUtil::ThreadPool::install(nullptr);
}

void BM_Gradient_pixman(benchmark::State& state)
{
    const bool linear = state.range(0) == 0;
    pixman_gradient_stop_t stops[3] = {
        {pixman_int_to_fixed(0), {0xFFFF, 0, 0, 0xFFFF}},
        {pixman_double_to_fixed(0.5), {0, 0xFFFF, 0, 0x8000}},
        {pixman_int_to_fixed(1), {0, 0, 0xFFFF, 0xFFFF}},
    };
    pixman_image_t* g = nullptr;
    if (linear) {
        pixman_point_fixed_t p1 = {pixman_int_to_fixed(300), pixman_int_to_fixed(400)};
        pixman_point_fixed_t p2 = {pixman_int_to_fixed(3800), pixman_int_to_fixed(3500)};
        g = pixman_image_create_linear_gradient(&p1, &p2, stops, 3);
    } else {
        pixman_point_fixed_t c = {pixman_int_to_fixed(300), pixman_int_to_fixed(400)};
        // Both circles share a centre and the inner radius is zero, so the colours run outward
        // from a single point.
        g = pixman_image_create_radial_gradient(&c, &c, 0, pixman_double_to_fixed(4665.0), stops, 3);
    }
    // Extends the end colours past the first and last stop; pixman's default would leave those
    // areas transparent.
    pixman_image_set_repeat(g, PIXMAN_REPEAT_PAD);
    // With null bits pixman allocates the buffer itself and frees it with the last unref.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kGradientSide, kGradientSide, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, g, nullptr, dst, 0, 0, 0, 0, 0, 0, kGradientSide, kGradientSide);
    pixman_image_unref(dst);
    pixman_image_unref(g);
}

}  // namespace

// Arguments are shape and thread count. Wall time is used because work done on pool threads does
// not show in the calling thread's CPU time.
BENCHMARK(BM_Gradient_kr)->Args({0, 1})->Args({0, 4})->Args({1, 1})->Args({1, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gradient_pixman)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
