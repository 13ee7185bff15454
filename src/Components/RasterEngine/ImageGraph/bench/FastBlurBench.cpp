// The fast blur beside OpenCV's box filter on the same 4096 x 4096 RGBA
// image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "RasterEngine/ImageGraph/ColorAdjust.h"
#include "RasterEngine/ImageGraph/Convolution.h"
#include "RasterEngine/ImageGraph/FastBlur.h"

#if defined(KR_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace {

// The shared picture holds 4096 * 4096 = 16,777,216 words. Other benchmarks copy or wrap a prefix
// of it, so a side above this value in their arguments would read past its end.
constexpr int kSide = 4096;

// Built on the first call and then shared by the benchmarks here. The fixed seed gives the same
// noise in every run, so the library and its OpenCV peers work on identical pixels.
const std::vector<unsigned>& picture()
{
    static std::vector<unsigned> p = [] {
        std::vector<unsigned> v(size_t(kSide) * kSide);
        std::mt19937 rng(1);
        for (auto& x : v)
            x = rng();
        return v;
    }();
    return p;
}

// Arguments: radius, threads of the installed pool (1: the built-in pool).
void BM_FastBlur4_kr(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    // Zero and negative arguments become 1, and 1 creates no pool below.
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : 1;
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool.reset(new krThread::Pool(threads));
        krUtil::ThreadPool::install(pool.get());
    }
    const std::vector<unsigned>& src = picture();
    // Allocated before the loop, so that neither the allocation nor the zero fill is timed.
    std::vector<unsigned> dst(src.size()), temp(src.size());
    for (auto _ : state) {
        FastBlurImage4(dst.data(), src.data(), temp.data(), radius, kSide, kSide);
        // Makes the compiler treat the written pixels as observed, so the work cannot be dropped
        // as unused.
        benchmark::ClobberMemory();
    }
    // The installed pointer does not own the pool. It has to be withdrawn before the unique_ptr
    // destroys the pool on return, or it would dangle into the next benchmark.
    if (pool)
        krUtil::ThreadPool::install(nullptr);
    // Items are pixels. The cast comes first because 2^24 pixels times 128 iterations already
    // overflows a 32-bit int.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FastBlur4_kr)
    ->Args({4, 1})
    ->Args({32, 1})
    ->Args({256, 1})
    ->Args({32, 2})
    ->Args({32, 4})
    ->Args({32, 8})
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- convolution

constexpr int kConvSide = 2048;

// Arguments: kernel size, fixed point (1) or float (0).
void BM_Convolve_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool fixed = state.range(1) != 0;
    // Integer division: sizes 3, 7 and 15 give 1, 3 and 7. Twice that plus one returns the size
    // only when n is odd, so keep the sizes odd.
    ConvolutionKernel kernel(0.7f, float(n / 2), 1.0f / 3.0f);
    kr::TempReference<ilConvolutionImg> im(
        new ilConvolutionImg(ilSize(kConvSide, kConvSide, 1, 4), ilTypeUChar, ilOrderInterleaved));
    // Takes the first 2048 * 2048 words in sequence, not a 2048-wide crop of the larger picture.
    // The OpenCV peer wraps the same prefix at the same width, so both filter the same image.
    std::memcpy(im->getDataPtr(), picture().data(), size_t(kConvSide) * kConvSide * 4);
    for (auto _ : state) {
        im->Convolve(kernel, fixed);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvSide * kConvSide);
}
BENCHMARK(BM_Convolve_kr)
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({7, 1})
    ->Args({7, 0})
    ->Args({15, 1})
    ->Args({15, 0})
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- colour adjustment

void BM_ColorAdjust_kr(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    kr::TempReference<ilColorAdjustImg> im(new ilColorAdjustImg(ilSize(side, side, 1, 4), ilTypeUChar, ilOrderInterleaved));
    uint32_t* p = static_cast<uint32_t*>(im->getDataPtr());
    // Forces the top byte of each word to 255 and keeps the other three random. The modulo would
    // repeat the picture if a side larger than 4096 were used.
    for (int i = 0; i < side * side; ++i)
        p[i] = 0xff000000u | (picture()[size_t(i) % picture().size()] & 0x00ffffffu);
    ColorAdjustParm parm;
    parm.SetBrightnessContrastParm(0.2f, 0.1f);
    for (auto _ : state) {
        im->ColorAdjust(&parm, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_ColorAdjust_kr)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- scaled reads

// Arguments: image side, scale in percent, angle in degrees.
void BM_ScaleTile_kr(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const float s = float(state.range(1)) / 100.0f;
    const float angle = float(state.range(2));
    kr::TempReference<ilZTMemoryImg> im(new ilZTMemoryImg(ilSize(side, side, 1, 4), ilTypeUChar, ilOrderInterleaved));
    std::memcpy(im->getDataPtr(), picture().data(), size_t(side) * side * 4);
    im->SetScaleAndRotation(s, s, angle, 0, 0);
    int32_t w, h, x, y;
    // The target size depends on scale and angle, so it is asked for first; it then sizes the
    // buffer, is passed to each read and gives the pixel count reported.
    im->getTargetSizeAndOffset(0, 0, side, side, w, h, x, y);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (auto _ : state) {
        im->getScaleTile(0, 0, float(side), float(side), out.data(), w, h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_ScaleTile_kr)
    ->Args({4096, 30, 0})
    ->Args({4096, 200, 0})
    ->Args({4096, 100, 30})
    ->Args({64, 30, 0})
    ->Args({64, 200, 0})
    ->Args({64, 100, 30})
    ->Unit(benchmark::kMillisecond);

#if defined(KR_HAVE_OPENCV)
// Peer: OpenCV's separable box filter over the same four boxes the fast
// blur averages per pass (half-widths from the same radius), into buffers
// made once, as its users would.
void BM_FastBlur4_cvBlur(benchmark::State& state)
{
    const float R = static_cast<float>(state.range(0)) * 0.5f;
    // Adding 128 before the shift rounds to the nearest whole number, and the cast applies before
    // the shift. Radius 32 gives R = 16 and half-widths 16, 11, 8 and 4, so boxes 33, 23, 17 and 9
    // wide.
    const int hw[4] = {int(R), int(R * 176 + 128) >> 8, int(R * 122 + 128) >> 8, int(R * 65 + 128) >> 8};
    const std::vector<unsigned>& src = picture();
    // The Mat wraps the shared picture without copying it. The const_cast only satisfies the
    // constructor; the blur just reads from it.
    cv::Mat in(kSide, kSide, CV_8UC4, const_cast<unsigned*>(src.data()));
    cv::Mat out[4];
    for (auto& o : out)
        o.create(kSide, kSide, CV_8UC4);
    for (auto _ : state) {
        // Each box filters the original input, not the previous result, so the four outputs are
        // independent. Since they already have the right size and type, cv::blur does not
        // reallocate them.
        for (int i = 0; i < 4; ++i)
            cv::blur(in, out[i], cv::Size(2 * hw[i] + 1, 2 * hw[i] + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FastBlur4_cvBlur)->Arg(4)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

// Peer: cv::filter2D with the same float kernel on the same picture, into a
// buffer made once.
void BM_Convolve_cvFilter2D(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ConvolutionKernel kernel(0.7f, float(n / 2), 1.0f / 3.0f);
    cv::Mat in(kConvSide, kConvSide, CV_8UC4, const_cast<unsigned*>(picture().data()));
    // Wraps the kernel's own floats as n rows of n, so kernel must outlive k.
    cv::Mat k(n, n, CV_32F, const_cast<float*>(kernel.getKernel()));
    cv::Mat out(kConvSide, kConvSide, CV_8UC4);
    for (auto _ : state) {
        // A depth of -1 keeps the 8-bit depth of the source.
        cv::filter2D(in, out, -1, k);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvSide * kConvSide);
}
BENCHMARK(BM_Convolve_cvFilter2D)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);

// Peer: cv::resize (bilinear) and cv::warpAffine (bilinear) into buffers
// made once.
void BM_ScaleTile_cv(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const double s = double(state.range(1)) / 100.0;
    const double angle = double(state.range(2));
    cv::Mat in(side, side, CV_8UC4, const_cast<unsigned*>(picture().data()));
    // Used only without rotation: side 64 at 30 percent gives 19.2, rounded up to 20.
    const int w = int(std::ceil(side * s)), h = w;
    cv::Mat out;
    if (angle == 0) {
        out.create(h, w, CV_8UC4);
        for (auto _ : state) {
            cv::resize(in, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
            benchmark::ClobberMemory();
        }
    } else {
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(0, 0), angle, s);
        // 1.4143 is just above the square root of 2, so d covers the diagonal, the longest extent
        // of a turned square: side 4096 at scale 1 gives 5793.
        const int d = int(side * s * 1.4143) + 1;
        out.create(d, d, CV_8UC4);
        for (auto _ : state) {
            cv::warpAffine(in, out, m, cv::Size(d, d), cv::INTER_LINEAR);
            benchmark::ClobberMemory();
        }
    }
    // Counts output pixels, taken from out because the two branches size it differently.
    state.SetItemsProcessed(int64_t(state.iterations()) * out.cols * out.rows);
}
BENCHMARK(BM_ScaleTile_cv)
    ->Args({4096, 30, 0})
    ->Args({4096, 200, 0})
    ->Args({4096, 100, 30})
    ->Args({64, 30, 0})
    ->Args({64, 200, 0})
    ->Args({64, 100, 30})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
