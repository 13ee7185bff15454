// The fast blur beside OpenCV's box filter on the same 4096 x 4096 RGBA
// image.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "RasterEngine/ImageGraph/FastBlur.h"

#if defined(KR_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSide = 4096;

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

void BM_FastBlur4_kr(benchmark::State& state)
{
    const float radius = static_cast<float>(state.range(0));
    const std::vector<unsigned>& src = picture();
    std::vector<unsigned> dst(src.size()), temp(src.size());
    for (auto _ : state) {
        FastBlurImage4(dst.data(), src.data(), temp.data(), radius, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FastBlur4_kr)->Arg(4)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

#if defined(KR_HAVE_OPENCV)
// Peer: OpenCV's separable box filter over the same four boxes the fast
// blur averages per pass (half-widths from the same radius), into buffers
// made once, as its users would.
void BM_FastBlur4_cvBlur(benchmark::State& state)
{
    const float R = static_cast<float>(state.range(0)) * 0.5f;
    const int hw[4] = {int(R), int(R * 176 + 128) >> 8, int(R * 122 + 128) >> 8, int(R * 65 + 128) >> 8};
    const std::vector<unsigned>& src = picture();
    cv::Mat in(kSide, kSide, CV_8UC4, const_cast<unsigned*>(src.data()));
    cv::Mat out[4];
    for (auto& o : out)
        o.create(kSide, kSide, CV_8UC4);
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            cv::blur(in, out[i], cv::Size(2 * hw[i] + 1, 2 * hw[i] + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FastBlur4_cvBlur)->Arg(4)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
