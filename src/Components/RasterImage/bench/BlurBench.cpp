// imageBlur of a 4096 x 4096 float image at diameters 4, 32 and 256, beside
// OpenCV's box filter (cv::blur) of the same size on the same data with its
// output matrix allocated once. Both are meant to cost the same at every
// diameter.
#include <benchmark/benchmark.h>

#include <random>

#include "RasterImage/Image.h"
#include "RasterImage/ImageFilters.h"

#ifdef KR_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kBlurSide = 4096;

const krImage::TypedImage<float>& blurInput()
{
    static krImage::TypedImage<float>* image = [] {
        auto* img = new krImage::TypedImage<float>;
        img->resize(kBlurSide, kBlurSide);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (int i = 0; i < kBlurSide * kBlurSide; ++i)
            img->pixels()[i] = d(rng);
        return img;
    }();
    return *image;
}

void BM_ImageBlur_kr(benchmark::State& state)
{
    const krImage::TypedImage<float>& in = blurInput();
    krImage::TypedImage<float> out;
    out.resize(kBlurSide, kBlurSide);
    for (auto _ : state) {
        krImage::imageBlur(in, out, int(state.range(0)), false, false);
        benchmark::DoNotOptimize(out.pixels());
    }
}

#ifdef KR_HAVE_OPENCV
void BM_CvBlur(benchmark::State& state)
{
    const krImage::TypedImage<float>& in = blurInput();
    const cv::Mat src(kBlurSide, kBlurSide, CV_32F, const_cast<float*>(in.pixels()));
    cv::Mat dst(kBlurSide, kBlurSide, CV_32F);
    const int k = int(state.range(0));
    for (auto _ : state) {
        cv::blur(src, dst, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvBlur)->Arg(4)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK(BM_ImageBlur_kr)->Arg(4)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
